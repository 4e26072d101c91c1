// Placeholder so the system library has a translation unit before its first source.
