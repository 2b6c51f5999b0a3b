%noendrecord
