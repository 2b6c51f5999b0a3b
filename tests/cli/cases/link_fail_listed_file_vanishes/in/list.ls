a.dat
b.dat
