sondo_e2e_test(foundation foundation_test.py)
