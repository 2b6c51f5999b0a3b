; first stage
%nocompress
logo.tim id=3
%comp
%setfilename
model/hero.MB
music.PB