; The opening list's file: the call to begin, with the forest behind it.
Frame 190
End
