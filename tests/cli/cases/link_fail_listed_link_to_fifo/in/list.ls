l.dat
