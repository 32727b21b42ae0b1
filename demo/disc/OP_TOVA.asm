; The earlier edition's last opening file.
Frame 150
End
