; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
%nocompress
0000.dat id=3
%compress
%setfilename
z.bin
%nocompress
%nosetfilename
0002
%setfilename
same.dat
0004/same.dat id=7
0005.TB
