; The inn: the save point's dialog opens when this file is done.
Frame 180
End
