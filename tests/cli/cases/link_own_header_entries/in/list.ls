%nocomp
h1.MB
h1.MB id=0x1234
h2.AB
h3.tmx comp setfilename
h4.MB
h5.MB setfilename
h6.Mb comp
