// Carrying a file's extended attributes over to the new file that replaces it. Access
// control lists are extended attributes too (system.posix_acl_access), so they go along.
#pragma once

// Copies every extended attribute of `from` to `to`. Attributes of the privileged
// namespaces (security., trusted.) that this process may not set are left to the system;
// any other that cannot be copied fails the copy. 0 or errno; a file system without
// extended attributes has none to copy.
int CopyExtendedAttributes(int from, int to);
