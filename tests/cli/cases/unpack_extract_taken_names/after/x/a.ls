; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
%nocompress
%setfilename
a.dat
0001/A.DAT
0002/a.dat
0003/0002
0004/a.ls
0005
0007
0007_1/a.dat
