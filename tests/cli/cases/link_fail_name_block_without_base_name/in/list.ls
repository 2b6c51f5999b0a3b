%setfilename
sub\
