// Which folders of the client are features, and the only core files that may import one. Read by
// the lint rules and by the import test, so both enforce the same seam.

/** Feature folders of the client; each registers with core instead of core knowing it. */
export const FEATURE_FOLDERS = ['servers', 'messages', 'home', 'voice', 'shell'];

/**
 * Core files allowed to import a feature: the app root, which mounts the features' views and loads,
 * and the feature state module, the one place that reads and writes feature stores for core code.
 * Type-only imports of a feature's `types` module are allowed everywhere in core: the REST method
 * table names the records it returns.
 */
export const CORE_FEATURE_ALLOWED = ['app/App.tsx', 'featureState.ts'];
