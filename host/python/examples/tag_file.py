import sys
import quenbrook

tag = quenbrook.Dispatch("Quenbrook.VellumTag")
tag.Link(sys.argv[1])
tag.Title = "Harbour Lights (live)"
tag.Track = 4
tag.SetPlayCount("listener@example.org", 12)
tag.SaveV2Tag()
for frame in tag:
    print(frame.ID, frame.FrameName)
