#pragma once
// Registers the pictures compiled into the program (they live in a static library).
void InitLivrixResources();
