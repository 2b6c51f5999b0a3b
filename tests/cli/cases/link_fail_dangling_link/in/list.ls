a.dat
dangling.dat
