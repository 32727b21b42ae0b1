; The title of every opening pass: the first CD track starts and the title stays four seconds.
PlayTrack 2
Frame 250
End
