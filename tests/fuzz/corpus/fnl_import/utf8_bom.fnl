[曲情報]
Name=ユーティーエフ
Music=C中ド ^ ^ D低ラ# ^ E高シ H C中フ 
