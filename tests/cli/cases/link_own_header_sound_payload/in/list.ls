x.MB
