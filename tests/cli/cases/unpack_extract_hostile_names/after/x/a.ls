; extracted by qorUnpack; to rebuild the archive, run in this directory:
;   qorLink a.ls -o a.LB
0000.TB
0001.TB
0002.TB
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
%nocompress
%setfilename
ok.dat
0015/ok.dat
0001_THINGS.map
.profile
café.txt
