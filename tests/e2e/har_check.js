// Reads an HTTP Archive on standard input, validates it against the HAR 1.2
// schema with har-validator, then replays the entries whose indexes are
// given through the request module's `har` option, which builds the request
// from the entry's request object. Prints one JSON object: {"valid": true,
// "replayed": [{"status": 200, "body": "...", "base64": "..."}]} or
// {"valid": false, "errors": [...]}.
'use strict';

const validator = require('har-validator');
const request = require('request');

function replay(entry) {
    return new Promise((resolve, reject) => {
        request({har: entry.request, strictSSL: false, followRedirect: false, encoding: null}, (error, response, body) => {
            if (error) reject(error);
            else resolve({status: response.statusCode, body: body.toString('utf8'), base64: body.toString('base64')});
        });
    });
}

async function main() {
    let input = '';
    for await (const chunk of process.stdin) input += chunk;
    const doc = JSON.parse(input);
    try {
        await validator.har(doc);
    } catch (error) {
        process.stdout.write(JSON.stringify({valid: false, errors: error.errors || [String(error)]}));
        return;
    }
    const replayed = [];
    for (const index of process.argv.slice(2)) replayed.push(await replay(doc.log.entries[Number(index)]));
    process.stdout.write(JSON.stringify({valid: true, replayed}));
}

main().catch((error) => {
    process.stderr.write(String(error.stack || error) + '\n');
    process.exit(1);
});
