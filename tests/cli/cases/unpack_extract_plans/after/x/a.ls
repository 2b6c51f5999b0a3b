; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
%setfilename
a.dat
%nocompress
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.dat
%nosetfilename
0002.dat
0003.TB
0004.TB
0005.TB
0006.TB
0007.TB
0008.TB
0009.TB
0010.TB
0011.TB
0012.TB
0013.TB
0014.TB
