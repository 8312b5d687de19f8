export declare const FEATURE_ORDER: string[];
export declare const APP_FOLDER: string;
export declare function layerOf(path: string): string | null;
export declare function importBreak(from: string, to: string): string | null;
export interface ImportEntry {
  specifier: string;
  typeOnly: boolean;
  dynamic: boolean;
}
export declare function importsOf(source: string, fileName?: string): ImportEntry[];
export declare function circles(graph: Map<string, Iterable<string>>): string[][];
export declare function caseClashes(paths: readonly string[]): string[][];
