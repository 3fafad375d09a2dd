// Where the floating video note sits and how big it is; kept while the shell lives, across circles.
export const notePlacement = $state({ size: 112, left: 16, top: 120 });
