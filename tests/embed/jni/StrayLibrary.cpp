// A library that exports an interface-like function with no version node:
// the library check must refuse it.
extern "C" __attribute__((visibility("default"))) int snake_stray(void)
{
    return 0;
}
