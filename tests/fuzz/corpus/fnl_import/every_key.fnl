[曲情報]
Icon=2
Name=全部の鍵
Kashu=歌手
From=ふぉね
Date=2003/04/05
Jan=J-POP
Body=一行目 二行目
Tenpo=132
Neiro=19
Music=A中ド B.中レ C中ミ D.中フ# E中ソ F G. H I J C高ド 
