a.dat
sub/
