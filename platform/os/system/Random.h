#pragma once
// The C runtime's secure random number, drawn from the kernel's generator.

// 0 on success; otherwise an error number and *value is 0.
int rand_s(unsigned int* value);
