; The first ending, with the second CD track.
PlayTrack 3
Frame 150
Frame 150
Frame 1
End
