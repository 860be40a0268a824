// The browser interfaces the page uses where a browser has them, which TypeScript's DOM
// library does not declare: the File System Access pickers, the launch queue of an installed
// page, and the device's memory.

interface FileSystemHandlePermissionDescriptor {
    mode?: 'read' | 'readwrite';
}

interface FileSystemHandle {
    queryPermission(descriptor?: FileSystemHandlePermissionDescriptor): Promise<PermissionState>;
    requestPermission(descriptor?: FileSystemHandlePermissionDescriptor): Promise<PermissionState>;
}

interface SaveFilePickerOptions {
    suggestedName?: string;
    types?: { description?: string; accept: Record<string, string[]> }[];
}

interface LaunchParams {
    readonly files: readonly FileSystemHandle[];
}

interface LaunchQueue {
    setConsumer(consumer: (params: LaunchParams) => void): void;
}

interface Window {
    showDirectoryPicker?(options?: { mode?: 'read' | 'readwrite' }): Promise<FileSystemDirectoryHandle>;
    showSaveFilePicker?(options?: SaveFilePickerOptions): Promise<FileSystemFileHandle>;
    readonly launchQueue?: LaunchQueue;
}

interface Navigator {
    /** Gigabytes, rounded; where the browser tells it. */
    readonly deviceMemory?: number;
}
