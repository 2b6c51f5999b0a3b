x.TMX
