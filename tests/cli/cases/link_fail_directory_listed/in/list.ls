a.dat
sub
