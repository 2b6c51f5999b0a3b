% nocompress
