a.dat setfilename nosetfilename
