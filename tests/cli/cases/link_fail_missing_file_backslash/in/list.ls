sub\missing.dat
