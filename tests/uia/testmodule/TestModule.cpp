// A module bundle's executable: the tests look its one function up and call it.
extern "C" __attribute__((visibility("default"))) int disqoraTestModuleAnswer()
{
    return 42;
}
