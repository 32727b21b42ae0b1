; The second ending.
Frame 150
Frame 150
Frame 1
End
