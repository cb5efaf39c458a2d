"""End-to-end harness: the sandbox, the fake platform and the helpers tests use."""
