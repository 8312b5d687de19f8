export declare const FEATURE_FOLDERS: string[];
export declare const CORE_FEATURE_ALLOWED: string[];
