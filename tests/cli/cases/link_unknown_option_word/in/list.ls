a.dat bogus
