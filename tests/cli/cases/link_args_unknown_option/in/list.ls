a.dat
