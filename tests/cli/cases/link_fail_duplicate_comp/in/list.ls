a.dat comp COMP
