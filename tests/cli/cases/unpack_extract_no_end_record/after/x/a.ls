; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
%noendrecord
0000.bin
%nocompress
0001.dat id=2
