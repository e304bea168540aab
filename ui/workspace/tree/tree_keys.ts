// The names of the tree's rows: "project:<id>", "script:<id>", and the children of a script
// ("scenes:<scriptId>", "scenes-entry:<id>", ...). Projects and scripts are dragged by these names;
// the core decides what a drop of one does.

export type { DropPlace, DropPosition } from "../../bridge/api";

export type NodeKey = string;

export const projectKey = (id: string): NodeKey => `project:${id}`;
export const scriptKey = (id: string): NodeKey => `script:${id}`;
