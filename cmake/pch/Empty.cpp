// The donor of the test programs' precompiled header (CorviaTesting.cmake); no code.
