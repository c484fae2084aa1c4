# Request and batch runs of the real binary against loopback servers.
sondo_e2e_test(cli_runs_request cli_runs_request_test.py)
sondo_e2e_test(cli_runs_batch cli_runs_batch_test.py)
