p.dat
