[‹Èî•ñ]
Name=../..\a:b*c?"d<e>f|g
Music=C’†ƒh 
