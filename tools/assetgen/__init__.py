"""Generator of Snake Tavrin's board art, keys, dot and sound effects."""
