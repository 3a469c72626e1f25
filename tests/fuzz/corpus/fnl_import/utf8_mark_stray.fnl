[曲情報]
Name=u
Kashu=é�
Jan=♫�
Music=C中ド 
